// Registers the hotkeys given as "id:keyword" (key word in hexadecimal) on the display Qt runs
// on, prints "REGISTERED <id> <result>" for each (0 registered, 1 refused, 2 unavailable), then
// "PRESSED <keyword>" for every press of one of them.
#include <QGuiApplication>
#include <cstdio>
#include <string>

#include "platform/desktop/global_hotkeys.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto hotkeys = platform::MakeGlobalHotkeys();
    std::printf("PLATFORM %s %d\n", qPrintable(QGuiApplication::platformName()), hotkeys->Available() ? 1 : 0);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto colon = arg.find(':');
        const int id = std::stoi(arg.substr(0, colon));
        const auto keyWord = static_cast<std::uint32_t>(std::stoul(arg.substr(colon + 1), nullptr, 16));
        std::printf("REGISTERED %d %d\n", id, static_cast<int>(hotkeys->Register(id, keyWord)));
    }
    QObject::connect(hotkeys.get(), &platform::GlobalHotkeys::Pressed, [](std::uint32_t keyWord) {
        std::printf("PRESSED %x\n", keyWord);
        std::fflush(stdout);
    });
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}
