// Every RTP payload format source of the client, for the media subsession.
#pragma once

#include "RTSPClient/liveMedia/AMRAudioRTPSource.h"
#include "RTSPClient/liveMedia/H264VideoRTPSource.h"
#include "RTSPClient/liveMedia/JPEGVideoRTPSource.h"
#include "RTSPClient/liveMedia/MP3ADU.h"
#include "RTSPClient/liveMedia/MPEG4ESVideoRTPSource.h"
#include "RTSPClient/liveMedia/MPEG4GenericRTPSource.h"
#include "RTSPClient/liveMedia/OtherPayloadRTPSources.h"
#include "RTSPClient/liveMedia/QCELPAudioRTPSource.h"
#include "RTSPClient/liveMedia/QuickTimeGenericRTPSource.h"
#include "RTSPClient/liveMedia/SimpleRTPSource.h"
