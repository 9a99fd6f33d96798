#pragma once

#include "engine/base/Log.h"
#include "play/Game.h"
