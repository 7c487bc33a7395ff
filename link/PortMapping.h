#pragma once
// placeholder: the serial layer is being written
