#pragma once

#include "app/shell/GameApp.h"
