#pragma once

// Usage metrics: the event record and queue file, the client with its switches, and the upload.
#include "metrics/client.hpp"
#include "metrics/event.hpp"
#include "metrics/state_file.hpp"
#include "metrics/transport.hpp"
#include "metrics/upload.hpp"
