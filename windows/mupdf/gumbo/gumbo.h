/* Stands in for the header of the Gumbo HTML5 parser, which the Windows build of MuPDF goes
 * without (its Debian source cannot be had). MuPDF's xml.c needs the types to compile; parsing
 * HTML5 fails with an error instead of parsing. Only MuPDF's HTML-based formats parse HTML5, and
 * this build leaves them out. */
#ifndef VELMO_GUMBO_STAND_IN_H
#define VELMO_GUMBO_STAND_IN_H

#include <stddef.h>

typedef enum { GUMBO_TAG_UNKNOWN = 150, GUMBO_TAG_LAST } GumboTag;
typedef enum { GUMBO_NAMESPACE_HTML, GUMBO_NAMESPACE_SVG, GUMBO_NAMESPACE_MATHML } GumboNamespaceEnum;
typedef enum {
  GUMBO_NODE_DOCUMENT,
  GUMBO_NODE_ELEMENT,
  GUMBO_NODE_TEXT,
  GUMBO_NODE_CDATA,
  GUMBO_NODE_COMMENT,
  GUMBO_NODE_WHITESPACE,
  GUMBO_NODE_TEMPLATE
} GumboNodeType;

typedef struct { const char *data; size_t length; } GumboStringPiece;
typedef struct { void **data; unsigned int length; unsigned int capacity; } GumboVector;
typedef struct { const char *name; const char *value; } GumboAttribute;

typedef struct GumboNode {
  GumboNodeType type;
  union {
    struct {
      GumboVector children;
      GumboTag tag;
      GumboStringPiece original_tag;
      GumboVector attributes;
    } element;
    struct { const char *text; } text;
  } v;
} GumboNode;

typedef void *(*GumboAllocatorFunction)(void *userdata, size_t size);
typedef void (*GumboDeallocatorFunction)(void *userdata, void *ptr);
typedef struct {
  GumboAllocatorFunction allocator;
  GumboDeallocatorFunction deallocator;
  void *userdata;
  int tab_stop;
  int stop_on_first_error;
  int max_errors;
  GumboTag fragment_context;
  GumboNamespaceEnum fragment_namespace;
} GumboOptions;

typedef struct { GumboNode *document; GumboNode *root; GumboVector errors; } GumboOutput;

static inline const char *gumbo_normalized_tagname(GumboTag tag) { (void)tag; return ""; }

/* The one caller, fz_parse_xml_from_html5, calls this inside fz_try with its fz_context `ctx`. */
#define gumbo_parse_with_options(options, buffer, length) \
  ((void)(options), (void)(buffer), (void)(length), \
   fz_throw(ctx, FZ_ERROR_GENERIC, "HTML5 parsing is not built into this program"), (GumboOutput *)NULL)
#define gumbo_destroy_output(options, output) ((void)(options), (void)(output))

#endif
