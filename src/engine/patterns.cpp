// The operator patterns of cbSequence: 0 and 3 add every term, 1 and 4 subtract and
// add in turn, 2 and 5 add and subtract in turn, 6 multiplies; 0, 1, 2 and 6 start
// from 1, the others from 0 (the start value is set by the start block).
#include "engine/series.h"

namespace qv {

void SeriesEngine::startSignStates() {
  switch (c_.cbSequence.ListIndex()) {
    case 1:
    case 4:
      s_.blMinus = true;
      s_.blPlus = false;
      break;
    case 2:
    case 5:
      s_.blPlus = true;
      s_.blMinus = false;
      break;
    default:
      break;
  }
}

// Every operation is made in decimal on the result converted to decimal; an
// overflow leaves the result and the sign states as they were.
void SeriesEngine::combineTerm() {
  const int index = c_.cbSequence.ListIndex();
  if (index < 0 || index > 6) return;
  Decimal converted;
  const Decimal& result = toDecimal(s_.onumber, converted);
  const Decimal& rec = s_.rec.asDecimal();
  switch (index) {
    case 0:
    case 3:
      s_.onumber = result + rec;
      break;
    case 1:
    case 4:
      if (s_.blPlus) {
        s_.onumber = result + rec;
        s_.blPlus = false;
      } else {
        s_.onumber = result - rec;
        s_.blPlus = true;
      }
      break;
    case 2:
    case 5:
      if (s_.blMinus) {
        s_.onumber = result - rec;
        s_.blMinus = false;
      } else {
        s_.onumber = result + rec;
        s_.blMinus = true;
      }
      break;
    case 6:
      s_.onumber = result * rec;
      break;
  }
}

}  // namespace qv
