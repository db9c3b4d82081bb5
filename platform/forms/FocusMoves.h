// Focus moves made as the widgets make them, without the repaints their way costs: the window
// then repaints only what the change itself altered.
#pragma once

#include <vector>

class QGroupBox;
class QWidget;

namespace vk {

// Hands the focus on as hiding `parts` one after another would (each still shown counts as hidden
// from there on): a part holding the application's focus gives it to the next widget in the tab
// chain that could take it and is still shown, or keeps it when there is none. False, with the
// focus untouched, where the parts sit in a sub-window, whose chain the widgets walk otherwise.
bool MoveFocusAsHidingWould(const std::vector<QWidget *> &parts);

// Focuses `box` as its setFocus does: a box that takes no focus hands it to its first editor, and
// that is where it goes straight, without the box's own focus in and out (which repaint all of
// it). Through the box as ever where its way differs: an inactive window, a box that takes the
// focus, or an editor that already has it (it must lose it to give its typed value up).
void FocusGroupBox(QGroupBox &box);

} // namespace vk
