#pragma once

// An X desktop's window manager at its defaults, on Xvfb: the windows it
// manages are those of its client list (_NET_CLIENT_LIST, as `wmctrl -l`
// reads it), their picture the screen's, and the close the window
// manager's own (`wmctrl -c`, _NET_CLOSE_WINDOW: it closes the window as its
// title bar's button does). Each window manager is a small class of its own
// on this one.

#include <memory>
#include <string>
#include <vector>

#include "display.h"

class CVirtualDisplay;

class CXWindowManager : public CDisplay {
public:
    ~CXWindowManager() override;
    CProtocol Protocol() const override { return CProtocol::kX11; }
    CPictureFrom PictureFrom() const override { return CPictureFrom::kScreen; }
    std::string CloseAction() const override {
        return "the window manager's close (wmctrl -c, _NET_CLOSE_WINDOW)";
    }
    std::vector<std::string> ClientEnvironment() const override;
    std::unique_ptr<CWindows> Windows(std::function<std::string()>) override;

protected:
    // `command` starts the window manager, on a session bus of its own
    // when `with_bus`, as its desktop's session has one.
    CXWindowManager(std::string name, std::vector<std::string> command, bool with_bus);

private:
    void Launch() override;

    std::vector<std::string> command;
    bool with_bus;
    std::unique_ptr<CVirtualDisplay> xvfb;
};
