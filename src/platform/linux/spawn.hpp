#pragma once

// The Linux side of starting a child: its pipes made and its process spawned, the wait status
// decoded, and the reaping of a child that has ended.

#include <sys/types.h>

#include "platform/process.hpp"
#include "support/file_descriptor.hpp"

namespace zarovadav2::platform {

// Our ends of the pipes a child was started with; closed ones stand for streams not piped.
struct ParentStreams {
  support::FileDescriptor stdin_write;
  support::FileDescriptor stdout_read;
  support::FileDescriptor stderr_read;
};

struct SpawnedChild {
  pid_t pid = -1;
  ParentStreams streams;
};

// Resolves the program, makes the pipes and starts the child; the child's pipe ends are closed
// here once it runs. Our ends are non-blocking.
support::Result<SpawnedChild> spawn_child(const ProcessRequest& request);

ProcessExit decode_wait_status(int status);

// Blocks until the child has ended; it is gone from the process table afterwards.
ProcessExit reap(pid_t pid);

}  // namespace zarovadav2::platform
