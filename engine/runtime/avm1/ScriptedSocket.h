#pragma once
// A socket whose far end follows a script instead of a server: the headless
// runner's stand-in for XMLSocket servers. The script is a JSON array of
// steps, taken in order:
//   {"type": "Receive", "expected": [bytes]}  waits until the movie has sent
//                                             that many bytes (and takes them)
//   {"type": "Send", "payload": [bytes]}      the movie receives these bytes
//   {"type": "Disconnect"}                    the far end closes
// A script that does not parse gives a socket that closes at once.

#include "runtime/Host.h"

#include <memory>
#include <string>

namespace rt::avm1 {

std::unique_ptr<Socket> makeScriptedSocket(const std::string& json);

} // namespace rt::avm1
