// The operations of a basic-data list that edit one record in the record-edit
// window: add (one record after another), modify, copy and picture view. Each
// runs inside the list's operation frame and ends it (busy state, wait display).
#pragma once

class QAction;
class TFChild;

void BasicAddRecords(TFChild &list, QAction &action);
void BasicModifyRecord(TFChild &list, QAction &action);
void BasicCopyRecord(TFChild &list, QAction &action);
void BasicPictureView(TFChild &list, QAction &action);
