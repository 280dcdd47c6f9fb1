// How the engine turns the extractor's metadata into a song descriptor.
#pragma once

#include "audio/audio_engine.h"
#include "platform/media_extractor.h"

// The descriptor of resolved metadata: absent title and uploader become "Unknown", an absent
// handler name "unknown", an absent duration 180 s (any thread).
SongDescriptor song_descriptor_from(const media_extractor::Metadata& metadata);
