// The actions of finding one's way in a big table, on our window: the thumb dragged to
// the middle and to the end, a keystroke in the find box, a character typed in a cell,
// a wheel notch, a master move half way down the table (reached by a jump), a grid
// resize, and every action on a row holding a 1 MB text (a table of its own).
#pragma once

namespace bench {
void RegisterNavigation();
}
