/*
 * Takes the brain through its life cycle and turns the outcome into the process exit code. The
 * constructor only builds the brain; Run does the rest on the calling thread and returns once the
 * GUI is over. After a successful Start, Stop and Deinit follow in that order whether the GUI
 * returned, failed, threw or was missing.
 */
#include "desktop_application.h"

#include "env/environment.h"
#include "log/debug_log.h"
#include "text/utf8.h"

#include <exception>

namespace BrvDesktop {
namespace {

Core::BaseBrainConfig DesktopHubConfig(std::wstring baseDirectory) {
    Core::BaseBrainConfig config;
    config.storageDirectoryName = L"storage";
    config.editDirectoryName = L"storage-edit";
    config.baseDirectory = std::move(baseDirectory);
    return config;
}

} // namespace

DesktopApplication::DesktopApplication(int argc, char** argv, DesktopBrainParts parts,
                                       std::wstring baseDirectory)
    : _log(GetEnvironment()->GetLog()), _argc(argc), _argv(argv) {
    _brain = std::make_unique<DesktopBrain>(DesktopHubConfig(std::move(baseDirectory)), std::move(parts));
    _log->Write(L"Brevant intercom desktop client created");
}

DesktopApplication::~DesktopApplication() {
    _log->Write(L"Brevant intercom desktop client destroyed");
    _brain.reset();
}

int DesktopApplication::Run() {
    // Only a GUI result of 0 changes this, so a missing controller, any other result and an
    // exception all end in 1.
    int result = 1;
    _log->Write(L"Init brevant intercom desktop client");
    if (!_brain->Init().IsOk()) {
        _log->Write(L"Brain init error");
        return 1;
    }
    _log->Write(L"Starting brevant intercom desktop client");
    if (!_brain->Start().IsOk()) {
        _log->Write(L"Brain start error");
        // Init has succeeded and is undone here; Stop is left out because Start did not succeed.
        _brain->Deinit();
        return 1;
    }
    // Nothing may escape from the GUI, or the Stop and Deinit below would be skipped.
    try {
        IGuiController* gui = _brain->GetGuiController();
        if (!gui) {
            _log->Write(L"fatal; GUI controller not found");
        } else if (gui->Run(&_argc, _argv) == 0) {
            _log->Write(L"GUI returned  OK");
            result = 0;
        } else {
            _log->Write(L"GUI finished with error");
        }
    } catch (const std::exception& e) {
        _log->Write(L"GUI aborted with exception: " + cmn::FromUtf8(e.what()));
    } catch (...) {
        _log->Write(L"GUI aborted with unrecognized exception");
    }
    _log->Write(L"Stopping brevant desktop");
    _brain->Stop();
    _log->Write(L"Deinit brevant desktop");
    _brain->Deinit();
    return result;
}

} // namespace BrvDesktop
