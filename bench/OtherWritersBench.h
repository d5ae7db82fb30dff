// Another writer on the program's tables, timed through our window: from the moment
// another process (the sqlite3 tool) starts to post a record until the master grid
// shows it, with nothing but the change watch's timer running (goal: within a second).
#pragma once

namespace bench {
void RegisterOtherWriters();
}
