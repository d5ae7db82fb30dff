// The data layer's connection hook: what the forms layer hears when a server connection
// that tables use breaks and one attempt to make it again failed (the attempts go on in
// the background; `lost` gets the text an error box would show), and when it is made
// again (each data set then reads what it shows again at its next CheckForChanges).
#pragma once
#include <functional>
#include <string>

namespace data {

struct ConnectionHook {
  std::function<void(const std::string& message)> lost;  // must not throw
  std::function<void()> back;
};

void SetConnectionHook(ConnectionHook hook);  // for the calling thread; an empty hook removes it

}  // namespace data
