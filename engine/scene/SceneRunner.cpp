#include "engine/scene/SceneRunner.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/image/TextureCache.h"
#include "engine/runtime/Runtime.h"

namespace engine {

SceneRunner& SceneRunner::shared() {
    return Runtime::current().sceneRunner();
}

SceneRunner::SceneRunner() {
    walk_.reserve(256);
    touchCandidates_.reserve(64);
    keyCandidates_.reserve(16);
    touches_.reserve(8);
    adoptFrameShape();
}

SceneRunner::~SceneRunner() {
    endScenes();
}

void SceneRunner::endScenes() {
    hasPending_ = false;
    pending_.reset();
    if (outgoing_) {
        endScene(outgoing_);
    }
    if (running_) {
        endScene(running_);
    }
    while (!overlays_.empty()) {
        removeOverlay(overlays_.back().get());
    }
    removedOverlays_.clear();
    router_.clear();
    touches_.clear();
    releaseLeftPictures();
    changeObserver_ = nullptr;
}

// --- screen ----------------------------------------------------------------------------------

void SceneRunner::setDesignResolution(Size designPoints) {
    if (designPoints.width <= 0 || designPoints.height <= 0) {
        logWarning("design resolution %gx%g ignored", designPoints.width, designPoints.height);
        return;
    }
    design_ = designPoints;
    adoptFrameShape();
}

void SceneRunner::setFrameSize(Size pixels) {
    if (pixels.width <= 0 || pixels.height <= 0) {
        logWarning("frame size %gx%g ignored", pixels.width, pixels.height);
        return;
    }
    frameSize_ = pixels;
    if (!running_) {
        adoptFrameShape();
        return;
    }
    // The running scene was laid out for its rectangle and is not told: it is shown fitted.
    fit_ = ScreenFit::present(fit_.visible, frameSize_);
}

void SceneRunner::adoptFrameShape() {
    fit_ = ScreenFit::present(layoutRect(), frameSize_);
}

void SceneRunner::adoptShapeOf(const std::shared_ptr<Scene>& entering) {
    if (entering && built_.lock() == entering) {
        fit_ = ScreenFit::present(builtRect_, frameSize_);
        return;
    }
    adoptFrameShape();
}

// --- overlays --------------------------------------------------------------------------------

void SceneRunner::addOverlay(std::shared_ptr<Node> overlay, bool modal) {
    if (!overlay) {
        logError("addOverlay: no node");
        return;
    }
    if (std::find(overlays_.begin(), overlays_.end(), overlay) != overlays_.end()) {
        logWarning("addOverlay: that node is already an overlay");
        return;
    }
    if (modal) {
        modal_.push_back(overlay.get());
    }
    overlays_.push_back(overlay);
    overlay->enterTree();
}

void SceneRunner::removeOverlay(const Node* overlay) {
    auto it = std::find_if(overlays_.begin(), overlays_.end(),
                           [overlay](const auto& o) { return o.get() == overlay; });
    if (it == overlays_.end()) {
        return;
    }
    std::shared_ptr<Node> leaving = std::move(*it);
    overlays_.erase(it);
    std::erase(modal_, leaving.get());
    leaving->exitTree();
    leaving->cleanup();
    // It may be taken away by its own button while that button's handler runs: it is kept
    // until the next frame.
    removedOverlays_.push_back(std::move(leaving));
}

Node* SceneRunner::topModal() const {
    return modal_.empty() ? nullptr : modal_.back();
}

// --- scenes ----------------------------------------------------------------------------------

void SceneRunner::runFirstScene(std::shared_ptr<Scene> scene) {
    if (!scene) {
        logError("runFirstScene: no scene");
        return;
    }
    if (running_) {
        logWarning("runFirstScene: a scene is already running; replacing it");
        replaceScene(std::move(scene));
        return;
    }
    if (changeObserver_) {
        changeObserver_(nullptr, scene.get(), SceneTransition::none());
    }
    adoptShapeOf(scene);
    running_ = std::move(scene);
    running_->enterTree();
}

std::shared_ptr<Scene> SceneRunner::buildScene(
    const std::function<std::shared_ptr<Scene>()>& build) {
    if (!build) {
        return nullptr;
    }
    // A scene may build another while it is built (a creator that delegates): the outer
    // rectangle comes back afterwards.
    const std::optional<Rect> outer = building_;
    const Rect rect = layoutRect();
    building_ = rect;
    std::shared_ptr<Scene> scene = build();
    building_ = outer;
    if (scene) {
        built_ = scene;
        builtRect_ = rect;
    }
    return scene;
}

void SceneRunner::replaceScene(std::shared_ptr<Scene> scene, SceneTransition transition) {
    if (!scene) {
        logError("replaceScene: no scene; the running scene stays");
        return;
    }
    pending_ = std::move(scene);
    pendingTransition_ = transition;
    hasPending_ = true;
}

void SceneRunner::endScene(std::shared_ptr<Scene>& scene) {
    std::shared_ptr<Scene> ending = std::move(scene);
    ending->exitTree();
    ending->cleanup();
    // Destroyed here, unless someone else still holds it; the pictures only it used go with it,
    // so that memory holds one scene's pictures rather than every scene's seen so far.
    ending.reset();
    // The scene that comes asks for its pictures as it enters and in its first frame; the
    // cache keeps what it will not ask for only once it has.
    picturesLeft_ = true;
}

void SceneRunner::releaseLeftPictures() {
    if (picturesLeft_) {
        picturesLeft_ = false;
        TextureCache::shared().removeUnused();
    }
}

void SceneRunner::applyPendingChange() {
    if (!hasPending_) {
        return;
    }
    hasPending_ = false;
    std::shared_ptr<Scene> next = std::move(pending_);
    SceneTransition transition = pendingTransition_;
    if (changeObserver_) {
        changeObserver_(running_.get(), next.get(), transition);
    }
    if (outgoing_) {
        finishTransition();
    }
    // Claimed touches belong to the scene that goes; nobody hears their end.
    router_.clear();
    touches_.clear();
    // The scene that comes is shown with the rectangle it was laid out for.
    adoptShapeOf(next);
    if (!running_) {
        running_ = std::move(next);
        running_->enterTree();
        return;
    }
    if (transition.kind == SceneTransition::Kind::None || transition.seconds <= 0) {
        endScene(running_);
        running_ = std::move(next);
        running_->enterTree();
        return;
    }
    outgoing_ = std::move(running_);
    running_ = std::move(next);
    transition_ = transition;
    transitionElapsed_ = 0;
    running_->enterTree();
}

void SceneRunner::finishTransition() {
    if (outgoing_) {
        endScene(outgoing_);
    }
    transitionElapsed_ = 0;
}

SceneComposition SceneRunner::composition() const {
    SceneComposition c;
    c.below = running_.get();
    if (!outgoing_) {
        return c;
    }
    double t = std::clamp(transitionElapsed_ / transition_.seconds, 0.0, 1.0);
    auto level = [](double v) { return static_cast<uint8_t>(std::lround(255.0 * v)); };
    if (transition_.kind == SceneTransition::Kind::CrossFade) {
        c.above = outgoing_.get();
        c.aboveOpacity = level(1.0 - t);
    } else if (t < 0.5) {
        c.below = outgoing_.get();
        c.blackOpacity = level(t * 2.0);
    } else {
        c.blackOpacity = level((1.0 - t) * 2.0);
    }
    return c;
}

// --- frame loop ------------------------------------------------------------------------------

void SceneRunner::collectNodes(Node& node) {
    for (const auto& child : node.children()) {
        walk_.push_back(child);
        collectNodes(*child);
    }
}

bool SceneRunner::stepFrame(double dt) {
    if (!loopRunning_) {
        return false;
    }
    advance(std::max(0.0, dt));
    releaseLeftPictures();
    return true;
}

void SceneRunner::advance(double dt) {
    removedOverlays_.clear();
    applyPendingChange();
    if (outgoing_) {
        transitionElapsed_ += dt;
        if (transitionElapsed_ + kTimeEpsilon >= transition_.seconds) {
            finishTransition();
        }
    }
    ++frameCount_;
    time_ += dt;
    // The walk holds every node of the scene and the overlays, so that nothing is destroyed
    // under our feet while callbacks change the tree; nodes added during the frame start on
    // the next one.
    std::shared_ptr<Scene> scene = running_;
    walk_.clear();
    if (scene) {
        walk_.push_back(scene);
        collectNodes(*scene);
    }
    for (const auto& overlay : overlays_) {
        walk_.push_back(overlay);
        collectNodes(*overlay);
    }
    if (walk_.empty()) {
        return;
    }
    for (const auto& node : walk_) {
        if (node->running()) {
            node->stepActions(dt);
        }
    }
    const float fdt = static_cast<float>(dt);
    for (const auto& node : walk_) {
        if (node->running() && node->updateScheduled()) {
            node->update(fdt);
        }
    }
    for (const auto& node : walk_) {
        if (node->running()) {
            node->stepTimers(dt);
        }
    }
    if (scene && scene->running()) {
        scene->stepWorld(fdt);
    }
    walk_.clear();
}

void SceneRunner::stepSeconds(double seconds) {
    double target = time_ + seconds;
    while (time_ + kTimeEpsilon < target) {
        if (!stepFrame()) {
            return;
        }
    }
}

// --- input -----------------------------------------------------------------------------------

void SceneRunner::collectTouchListeners(Node& node) {
    if (!node.visible() || !node.running()) {
        return;
    }
    // Drawing order: children below zero, the node itself, then the rest. The list is reversed
    // afterwards so that whatever is drawn last is asked first; a node's own listeners go in
    // reversed here so that they come out in the order they were added.
    const auto& kids = node.children();
    std::size_t i = 0;
    for (; i < kids.size() && kids[i]->localZ() < 0; ++i) {
        collectTouchListeners(*kids[i]);
    }
    const auto& own = node.touchListeners();
    for (auto it = own.rbegin(); it != own.rend(); ++it) {
        if ((*it)->enabled && (*it)->attached()) {
            touchCandidates_.push_back(*it);
        }
    }
    for (; i < kids.size(); ++i) {
        collectTouchListeners(*kids[i]);
    }
}

void SceneRunner::collectKeyListeners(Node& node) {
    if (!node.running()) {
        return;
    }
    for (const auto& listener : node.keyListeners()) {
        keyCandidates_.push_back(listener);
    }
    for (const auto& child : node.children()) {
        collectKeyListeners(*child);
    }
}

Touch* SceneRunner::findTouch(int id) {
    for (auto& t : touches_) {
        if (t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

void SceneRunner::touchBegan(int id, Vec2 location) {
    Node* modal = topModal();
    if (!modal && inputBlocked()) {
        return;
    }
    if (findTouch(id) != nullptr) {
        logWarning("touch %d began twice; the first is cancelled", id);
        touchCancelled(id, location);
    }
    touches_.push_back({id, location, location, location});
    Touch touch = touches_.back();
    touchCandidates_.clear();
    // While a modal overlay is there it alone hears the touch; the scene never does.
    std::shared_ptr<Node> root =
        modal ? modal->shared_from_this() : std::shared_ptr<Node>(running_);
    collectTouchListeners(*root);
    std::reverse(touchCandidates_.begin(), touchCandidates_.end());
    // The router may run handlers that start other touches: hand it a copy of the list.
    std::vector<std::shared_ptr<TouchListener>> candidates;
    candidates.swap(touchCandidates_);
    router_.began(touch, candidates);
    candidates.clear();
    if (candidates.capacity() > touchCandidates_.capacity()) {
        touchCandidates_.swap(candidates);
    }
    if (!router_.claimed(id)) {
        std::erase_if(touches_, [id](const Touch& t) { return t.id == id; });
    }
}

void SceneRunner::touchMoved(int id, Vec2 location) {
    Touch* t = findTouch(id);
    if (t == nullptr) {
        return;
    }
    t->previousLocation = t->location;
    t->location = location;
    Touch copy = *t;
    router_.moved(copy);
}

void SceneRunner::touchEnded(int id, Vec2 location) {
    Touch* t = findTouch(id);
    if (t == nullptr) {
        return;
    }
    t->previousLocation = t->location;
    t->location = location;
    Touch copy = *t;
    std::erase_if(touches_, [id](const Touch& x) { return x.id == id; });
    router_.ended(copy);
}

void SceneRunner::touchCancelled(int id, Vec2 location) {
    Touch* t = findTouch(id);
    if (t == nullptr) {
        return;
    }
    t->previousLocation = t->location;
    t->location = location;
    Touch copy = *t;
    std::erase_if(touches_, [id](const Touch& x) { return x.id == id; });
    router_.cancelled(copy);
}

void SceneRunner::keyPressed(int keyCode) {
    dispatchKey(keyCode, true);
}

void SceneRunner::keyReleased(int keyCode) {
    dispatchKey(keyCode, false);
}

void SceneRunner::dispatchKey(int keyCode, bool pressed) {
    Node* modal = topModal();
    if (!modal && inputBlocked()) {
        return;
    }
    keyCandidates_.clear();
    std::shared_ptr<Node> root =
        modal ? modal->shared_from_this() : std::shared_ptr<Node>(running_);
    collectKeyListeners(*root);
    // Listeners may change the tree (and so the candidates) while they run: work on a copy,
    // then give the larger buffer back so that steady frames allocate nothing.
    std::vector<std::shared_ptr<KeyListener>> listeners;
    listeners.swap(keyCandidates_);
    TouchRouter::key(listeners, keyCode, pressed);
    listeners.clear();
    if (listeners.capacity() > keyCandidates_.capacity()) {
        keyCandidates_.swap(listeners);
    }
}

}  // namespace engine
