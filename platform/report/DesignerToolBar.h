// The designer's tool bar: save, undo and redo, new objects, delete, alignment, the page's
// bands, sub-reports and groups, zoom and the preview. Actions carry object names, so callers
// and tests find them.
#pragma once

class QToolBar;

namespace vk {

class ReportDesigner;

QToolBar *buildDesignerToolBar(ReportDesigner *designer);

} // namespace vk
