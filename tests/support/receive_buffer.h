#pragma once
// The receive buffer a datagram socket can be given on the machine a test runs on.

#include <cstdint>

// What a datagram socket's receive buffer ends with, as the kernel counts it, after room kernel
// bytes were asked for: at most twice net.core.rmem_max, held both by the cap a test sets for the
// library (platform::LimitReceiveBuffers; 0 none) and by the machine's own, which the kernel keeps
// whatever the library was told; and never less than freshSize, what a new socket has.
int GrantedReceiveBuffer(int64_t room, int freshSize, int simulatedCap = 0);

// Whether this machine lets a datagram socket's receive buffer reach room kernel bytes. A machine
// whose net.core.rmem_max is set lower drops a burst that fills the buffer the client asks for, so
// tests of such bursts cannot be met there.
bool MachineAllowsReceiveBuffer(int64_t room);
