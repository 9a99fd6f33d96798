#include "engine/base/KeyValueStore.h"

#include "engine/base/AsyncFileWriter.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Plist.h"
#include "engine/runtime/Runtime.h"

namespace engine {
KeyValueStore::KeyValueStore(std::string path) : path_(std::move(path)) {
    AsyncFileWriter::shared().waitIdle();  // see our own latest flush
    for (const auto& [key, value] : Plist::readDictionary(path_)) {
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
