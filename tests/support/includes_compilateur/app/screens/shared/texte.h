/*
 * Yields the constant 2, inline so that repeated inclusion links without clashes.
 */
#pragma once
inline int texte() { return 2; }
