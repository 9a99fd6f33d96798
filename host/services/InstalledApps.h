#pragma once

#include <set>
#include <string>

// Which store packages count as installed on this desktop: those listed in
// "installed-apps.txt" in the writable folder (one package id per line, '#' starts a
// comment) and those added by the program. The file is read on every check, so editing it
// takes effect while the game runs.
class InstalledApps {
  public:
    static constexpr const char* kFileName = "installed-apps.txt";

    bool isInstalled(const std::string& packageId) const;

    // Packages installed in addition to the file's.
    void setExtraPackages(std::set<std::string> packages) { extra_ = std::move(packages); }
    void addExtraPackage(const std::string& packageId) { extra_.insert(packageId); }

    // The package ids the file lists (empty when it is absent or unreadable).
    static std::set<std::string> readListFile();

  private:
    std::set<std::string> extra_;
};
