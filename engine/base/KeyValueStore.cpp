#include "engine/base/KeyValueStore.h"

#include "engine/base/AsyncFileWriter.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Plist.h"
#include "engine/runtime/Runtime.h"

namespace engine {
KeyValueStore::KeyValueStore(std::string path) : path_(std::move(path)) {
    AsyncFileWriter::shared().waitIdle();  // see our own latest flush
    Plist::LoadResult file = Plist::load(path_);
    if (file.status == Plist::Status::Missing) {
        return;
    }
    // The first flush would replace a damaged file with the defaults and lose the player's
    // choices for good; the damaged one is kept aside instead.
    if (file.status != Plist::Status::Ok || file.root.type() != Value::Type::Map) {
        FileUtils::setAside(path_, "settings", "using the defaults");
        return;
    }
    for (const auto& [key, value] : file.root.asMap()) {
        values_[key] = value.asInt();
    }
}

KeyValueStore& KeyValueStore::shared() {
    auto& store = Runtime::current().keyValueStore();
    if (!store) {
        store = std::make_unique<KeyValueStore>(FileUtils::writablePath() + "settings.plist");
    }
    return *store;
}


int KeyValueStore::getInteger(const std::string& key, int defaultValue) const {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

void KeyValueStore::setInteger(const std::string& key, int value) {
    values_[key] = value;
}

void KeyValueStore::flush() {
    ValueMap dictionary;
    for (const auto& [key, value] : values_) {
        dictionary[key] = Value(value);
    }
    AsyncFileWriter::shared().write(path_, Plist::toXml(Value(std::move(dictionary))));
}

void KeyValueStore::waitForDisk() {
    AsyncFileWriter::shared().waitIdle();
}

}  // namespace engine
