#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// An argument passed to a host method: a number or a text.
using HostArg = std::variant<int, std::string>;

// The platform side of the app, seen from the game: static methods looked up by name and
// type signature (in the host's type-descriptor notation, for example "(Ljava/lang/String;II)V").
class HostActivity {
  public:
    // The method's result; only methods returning Z (a boolean) use it.
    using Method = std::function<bool(const std::vector<HostArg>& args)>;

    virtual ~HostActivity() = default;

    void registerMethod(const std::string& name, const std::string& signature, Method method);
    void unregisterMethod(const std::string& name, const std::string& signature);
    // The method with exactly that name and signature, or nullptr.
    const Method* findStaticMethod(const std::string& name, const std::string& signature) const;

  private:
    std::map<std::pair<std::string, std::string>, Method> methods_;
};
