/* SHERMAN_MORRISON_EXPORT marks the kernel's entries, the only symbols its
 * library exports: everything else in it is compiled with hidden
 * visibility. The mark is the same in the shared library and in the static
 * archive, so that a caller's own shared library that takes the archive in
 * may export the entries and nothing of the kernel's inside. */
#ifndef SHERMAN_MORRISON_EXPORT_H
#define SHERMAN_MORRISON_EXPORT_H

#if defined(__GNUC__)
#define SHERMAN_MORRISON_EXPORT __attribute__((visibility("default")))
#else
#define SHERMAN_MORRISON_EXPORT
#endif

#endif /* SHERMAN_MORRISON_EXPORT_H */
