/*
 * Limits a requested receive buffer to twice each positive cap, the test's simulated one and then
 * the machine's, and never returns less than a fresh socket's size.
 */
#include "tests/support/receive_buffer.h"

#include <algorithm>
#include <cstdio>

namespace {

// The machine's net.core.rmem_max; 0 when it cannot be read.
int64_t MachineReceiveCap() {
    long cap = 0;
    if (FILE* f = std::fopen("/proc/sys/net/core/rmem_max", "r")) {
        if (std::fscanf(f, "%ld", &cap) != 1)
            cap = 0;
        std::fclose(f);
    }
    return cap;
}

}  // namespace

int GrantedReceiveBuffer(int64_t room, int freshSize, int simulatedCap) {
    for (int64_t cap : {int64_t{simulatedCap}, MachineReceiveCap()})
        if (cap > 0)
            room = std::min(room, 2 * cap);
    return static_cast<int>(std::max(room, int64_t{freshSize}));
}

// With freshSize 0, the result is true only when neither cap cuts `room` below itself.
bool MachineAllowsReceiveBuffer(int64_t room) { return GrantedReceiveBuffer(room, 0) >= room; }
