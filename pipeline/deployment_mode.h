// The stages' deployment modes: the record of the lowest layer, which the synthetic casts share.
#pragma once

#include "dataset/deployment_mode.h"
