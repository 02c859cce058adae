// The folder part and the name part of a file path: see platform/path.h.
#pragma once
#include "platform/path.h"
