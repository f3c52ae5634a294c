#include "sim/serial_peer.h"

namespace sim {

std::unique_ptr<SerialPeer> MakeDefaultPeer() { return nullptr; }

}  // namespace sim
