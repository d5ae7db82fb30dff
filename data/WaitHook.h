// The data layer's waiting hook: what a call of a data set tells the thread it runs on
// while the engine waits noticeably long (another's lock, a server's slow answer), the
// same for every driver. The forms layer installs its wait view here (wait cursor, the
// window painting); `waiting` answers false to stop the wait (the program is ending),
// and the call then fails as a refused one does.
#pragma once
#include "engine/WaitNotice.h"

namespace data {

using WaitHook = engine::WaitNotice;

void SetWaitHook(WaitHook hook);  // for the calling thread; an empty hook removes it

}  // namespace data
