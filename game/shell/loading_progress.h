// Where the loading bar stands after each step of a load, from 0 to 1.
#pragma once

constexpr double PROGRESS_ACCEPTED = 0.1;
constexpr double PROGRESS_RESOLVED = 0.3;
constexpr double PROGRESS_DECODED = 0.6;
constexpr double PROGRESS_PER_BAND = 0.1;
