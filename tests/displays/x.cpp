// Xvfb with no window manager: the program's window is where and as large as
// it asks, and the close is what a window manager sends when the user closes
// the window (WM_DELETE_WINDOW).
#include <memory>

#include "display.h"
#include "xdisplay.h"

namespace {

class CBareX : public CDisplay {
public:
    CBareX() : CDisplay("x") {}
    CProtocol Protocol() const override { return CProtocol::kX11; }
    CPictureFrom PictureFrom() const override { return CPictureFrom::kScreen; }
    std::string CloseAction() const override { return "WM_DELETE_WINDOW"; }
    std::vector<std::string> ClientEnvironment() const override {
        return {"DISPLAY=" + xvfb->Name(), "WAYLAND_DISPLAY"};
    }
    std::unique_ptr<CWindows> Windows(std::function<std::string()>) override {
        auto windows = std::make_unique<CXWindows>(xvfb->Name());
        if (!windows->client.Connected()) return nullptr;
        return windows;
    }

private:
    void Launch() override {
        xvfb = std::make_unique<CVirtualDisplay>(SessionEnvironment());
        if (xvfb->Name().empty()) failure = "Xvfb did not start";
    }

    std::unique_ptr<CVirtualDisplay> xvfb;
};

}  // namespace

std::unique_ptr<CDisplay> NewBareX() { return std::make_unique<CBareX>(); }
