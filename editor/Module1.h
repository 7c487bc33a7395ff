#pragma once
// placeholder: the keystroke filter is being written
