#pragma once

#include "play/kit/Tags.h"
#include "play/Game.h"
