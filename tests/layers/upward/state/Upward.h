#pragma once

#include "app/utils/Utils.h"
