// A folder that has no floor in the order.
#pragma once
