#pragma once

#include <string>

class DesktopHost;

// The JSON text of a scripted run's dump: "scene", "state", "children", "host", "bgm" and
// "time" (see the README's automation section).
std::string stateDumpJson(const DesktopHost& host);
