#pragma once
// A port on 127.0.0.1 that nobody listens on right now: bound, read back and
// let go, so a helper server (chromedriver, a test's dead address) can take it.

namespace corvane {

// 0 when no socket could be bound.
int free_loopback_port();

}  // namespace corvane
