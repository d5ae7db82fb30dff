// The connection notice: what the engine tells the thread that uses a server connection
// when the connection broke and could not be made again at once (it goes on trying in
// the background), and when it is made again (the tables then hear of a change, so
// that what is shown is read again: what others wrote meanwhile was not heard). Told
// once each way per break; a thread without a notice is told nothing.
#pragma once
#include <functional>

#include "engine/EngineError.h"

namespace engine {

struct ConnectionNotice {
  std::function<void(const EngineError& why)> lost;  // ConnectionLost, with the server's reason
  std::function<void()> back;
};

// For the calling thread; an empty notice removes it. Neither function may throw.
void SetConnectionNotice(ConnectionNotice notice);
void TellConnectionLost(const EngineError& why);
void TellConnectionBack();

}  // namespace engine
