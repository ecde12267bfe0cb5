#include "hub_screen.h"

namespace orvane {

HubScreen::HubScreen(Platform platform, OrvaneIdentity identity, Router *router, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_identity(std::move(identity)), m_router(router)
{
}

} // namespace orvane
