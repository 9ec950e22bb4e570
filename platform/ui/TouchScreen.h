#pragma once
// Whether the computer is used by touch: a touch screen among its input
// devices (what a tablet computer reports).
namespace platform {

bool HasTouchScreen();

} // namespace platform
