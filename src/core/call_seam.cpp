// The wiring seam's hook (see call_seam.h); set by tests only.
#include "core/call_seam.h"

bool (*call_recorder)(const RecordedCall& call) = nullptr;
