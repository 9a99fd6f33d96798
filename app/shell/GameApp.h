#pragma once

// The application object: the platform calls it once at process start, at launch, and each
// time the app leaves for or returns from the background. It owns nothing; every fact that
// survives the background belongs to DataManager.
class GameApp {
  public:
    // Process start, before launch: logs, creates the single application object and makes
    // every scene's creator known to the scene directory. Returns the object; later calls
    // return the same one.
    static GameApp& nativeInit();
    // The application object alone, no scene registered (tests of the lifecycle hooks).
    static GameApp& instance();

    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // Loads the saved game, configures the screen and the shared atlas, starts the promotion
    // and advert machinery and runs the splash as the first scene. The host has created the
    // drawing surface before this is called.
    void launch();
    // Stops the frame loop, stamps the leave time, saves (and waits until the file is on
    // disk) and schedules the reminders. The music keeps playing.
    void enterBackground();
    // Restarts the frame loop; after the tutorial raises the foreground flag and reloads the
    // saved game (or, when the last save failed, keeps memory and saves again); shows the
    // return advert after more than 300 s away.
    void enterForeground();

  private:
    GameApp() = default;
};
