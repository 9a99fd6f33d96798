#pragma once

#include "host/driver/GameSession.h"
