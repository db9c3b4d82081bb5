// Moving and sizing the bill window's floating boxes with the mouse.
#pragma once

class QWidget;

// The box moves when pulled inside, and sizes when pulled at an edge or corner (2 pixels wide).
// Nothing changes when the box would end with its top 40 pixels or less below its parent's.
void MakeFloatBoxDraggable(QWidget *box);
