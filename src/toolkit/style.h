#pragma once
// The look the layout's sizes were made for, drawn by the application's own style.
// Two controls of the window are smaller than that style's widgets of their kind:
//   - a check box 13 pixels high, against an indicator of 14: the indicator is made
//     no larger than the box that holds it;
//   - a drop-down list 103 pixels wide, whose drop button takes 19 of them: the
//     button is made as wide as the style's scroll bar, as the classic control's
//     is, and the edit part gets the rest.
// The toolkit sets this style on the check boxes and combo boxes it creates.

class QStyle;

namespace qv::tk {

// The one instance, made on first use over the application's style; the
// application owns it.
QStyle* layoutStyle();

}  // namespace qv::tk
