// The frame every action of a list window runs in: what the click left pending runs first, so
// that it comes before the busy check; then the busy mark; then the user's right to the action.
#pragma once

#include <QString>

#include <optional>

class IKQW;
class TAfterWait;
class TFChild;

// Pumps pending events and marks the list busy; false when the list went meanwhile or is busy
// with another action (nothing to say then).
bool EnterListAction(TFChild &list, const TAfterWait &after);

// Whether the user holds the right on module; nothing when the list went during the ask.
std::optional<bool> AskActionRight(IKQW &proxy, const QString &module, const QString &right, const TAfterWait &after);

// Ends the run and says the user lacks the right.
void RefuseListAction(TFChild &list, const QString &module, const QString &right);

// The right asked and a refusal said: true when the action may run.
bool ListActionAllowed(TFChild &list, IKQW &proxy, const QString &module, const QString &right,
                       const TAfterWait &after);
