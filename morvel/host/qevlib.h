/* QevLib: the host CAD system's drawing library, as the plug-in sees it.
 * C declarations with the host's exact record layouts. Ids are 32-bit ints; -1 means none or
 * failure, and no call promises a particular value for a success unless noted below: results are
 * tested for failure (< 0), never for 0. Texts are zero-terminated wide strings. Segment and
 * element operations take plain ids, except where a FigureRef is passed: there the instance must
 * match the segment's, else -1. */
#ifndef MORVEL_HOST_QEVLIB_H
#define MORVEL_HOST_QEVLIB_H

#include <stddef.h>
#include <wchar.h>

#ifndef QEVLIB_API
#define QEVLIB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- records ------------------------------------------------------------------------------ */

typedef struct FigureRef { int instance; int id; } FigureRef;      /* id: segment or element */
typedef struct PickEntry { int segment; int instance; } PickEntry;

typedef struct QevPoint { double x, y; } QevPoint;
typedef struct QevLine { QevPoint start, end; } QevLine;

enum QevFigureKind { QEV_FIG_LINE = 1, QEV_FIG_CIRCLE = 2, QEV_FIG_ARC = 3, QEV_FIG_POINT = 9 };
/* Kinds an element's own record (QevFigGetFigure) may carry besides those: a line read as 8, an
 * arc as 7, and kind 5 with three points and two values. */
enum QevElementKind { QEV_FIG_THREE_POINT = 5, QEV_FIG_ARC_OWN = 7, QEV_FIG_LINE_OWN = 8 };

/* ---- host values passed to and read from the calls below ---------------------------------- */

enum QevSegmentKind { QEV_SGM_FIGURE = 0, QEV_SGM_ANNOTATION = 2 };   /* QevSgmCreateSegment */
enum { QEV_SGM_TYPE_ORDINARY = 0 };                                   /* QevSgmGetType */
/* Segment attribute numbers (QevSgmHasAttribute) the side-view box reads: a line segment with
 * attribute 5 ends the box walk, a circle segment without attribute 0 does. */
enum { QEV_SGM_ATTR_OUTLINE = 0, QEV_SGM_ATTR_AUXILIARY = 5 };
enum { QEV_PLANE_SIDE_VIEW = 6 };                                     /* QevSgmChangeProjection */
enum { QEV_IDD_PICKED = 1 };                                          /* QevIddOpenSelIdData */
enum { QEV_ITS_INFINITE_LINES = 0 };                                  /* QevAriItsLinLin mode */
enum { QEV_ITS_ALL_ELEMENTS = 3 };    /* QevAriItsSgmSgm mode: every element pair, touching counts */
enum { QEV_ON_ARC = 2 };                                              /* QevAriOnchkArc */
/* An empty bounding box as the host's records start one: any point grows it. */
enum { QEV_BOX_EMPTY_MIN = 10000000, QEV_BOX_EMPTY_MAX = -10000000 };

/* The annotation record's fixed fields, as the host wants them for a plain note. */
enum { QEV_CMT_NORMAL = 32, QEV_CMT_FIELD60 = 5, QEV_CMT_FIELD100 = 10 };
#define QEV_CMT_FIELD72 3.0

/* 88 bytes, kind at 0. Arcs run counter-clockwise from start to end. */
typedef struct FigureRecord {
    int kind;
    int reserved;
    union {
        struct { QevPoint start, end; } line;                     /* 8/16, 24/32 */
        struct { QevPoint centre; double radius; } circle;        /* 8/16, 24 */
        struct { QevPoint centre, start, end; double radius; } arc; /* 8/16, 24/32, 40/48, 56 */
        QevPoint point;                                           /* 8/16 */
        double raw[10];                                           /* 8 .. 87, other kinds */
    } u;
} FigureRecord;

/* Attribute triple: {colour code, line-type code, third value}; 12 bytes. */
typedef struct QevAttr { int colour; int lineType; int third; } QevAttr;

/* One step of a hole; 240 bytes. */
typedef struct HoleStep {
    int type;                       /* 0: hole type code */
    int layer;                      /* 4 */
    double diameter;                /* 8 */
    unsigned char through;          /* 16: non-zero = through the plate */
    unsigned char reserved0[7];
    double depth;                   /* 24 */
    double chamfer1;                /* 32: at the face towards the plan view (P1) */
    double chamfer2;                /* 40: at the opposite face (P2) */
    int entry;                      /* 48: blind steps, 0 = enters at P1 */
    unsigned char reserved1[148];   /* 52 .. 199 */
    QevAttr attr1;                  /* 200: own attributes (section and tap lines) */
    QevAttr attr2;                  /* 212: second triple (lower tap lines) */
    unsigned char reserved2[16];    /* 224 .. 239 */
} HoleStep;

/* A hole's header and steps. Steps are owned by the host until QevHoleFreeHoleData. */
typedef struct HoleData {
    int id;                         /* 0 */
    unsigned char reserved0[24];    /* 4 .. 27 */
    int exclusion;                  /* 28: non-zero = the hole is excluded from picks */
    unsigned char reserved1[52];    /* 32 .. 83 */
    int stepCount;                  /* 84 */
    HoleStep* steps;                /* 88 */
} HoleData;

/* One intersection point; 24 bytes. */
typedef struct QevIntersection { double x, y; double reserved; } QevIntersection;

/* Annotation (comment) record, as far as the plug-in fills it. */
typedef struct QevAnnotation {
    int kind;                       /* 0: QEV_CMT_NORMAL */
    int reserved0;
    double anchorX;                 /* 8 */
    double anchorY;                 /* 16 */
    int field24;                    /* 24: 0 */
    unsigned char field28[8];       /* 28: 0 */
    int reserved1;
    const wchar_t* text;            /* 40 */
    double angle;                   /* 48: degrees */
    int field56;                    /* 56: 0 */
    int field60;                    /* 60: QEV_CMT_FIELD60 */
    double field64;                 /* 64: 0.0 */
    double field72;                 /* 72: QEV_CMT_FIELD72 */
    unsigned char field80[16];      /* 80: 0 */
    unsigned char field96;          /* 96: 0 */
    unsigned char reserved2[3];
    int field100;                   /* 100: QEV_CMT_FIELD100 */
} QevAnnotation;

/* ---- callbacks ---------------------------------------------------------------------------- */

typedef int (*QevEntryFunc)(void);
typedef int (*QevExecuteFunc)(int event, void* s1, void* s2, void* s3);
typedef int (*QevReadyFunc)(void);
typedef int (*QevCompareFunc)(int element, int instance);   /* non-zero accepts */

/* ---- Ctl ---------------------------------------------------------------------------------- */
QEVLIB_API int QevCtlRegisterQevLib2(QevEntryFunc entry, QevEntryFunc second, QevEntryFunc third,
                                     void* arg);             /* > 0 accepted */
QEVLIB_API int QevCtlSetExecuteFunc(QevExecuteFunc callback, const wchar_t* text);
QEVLIB_API int QevCtlSetReadyFunc(QevReadyFunc callback, const wchar_t* text);

/* ---- Evt ---------------------------------------------------------------------------------- */
QEVLIB_API int QevEvtSetEventMask(int mask);
QEVLIB_API int QevEvtSetObject(int object[4]);              /* the host may write into it */
QEVLIB_API int QevEvtSetCompareFunction(QevCompareFunc filter);

/* ---- Msg ---------------------------------------------------------------------------------- */
QEVLIB_API int QevMsgPutCursorMessage(const wchar_t* text);
QEVLIB_API int QevMsgPutMessage(const wchar_t* text);
QEVLIB_API int QevMsgPutErrorMessage(const wchar_t* text);

/* ---- Idd: selections ---------------------------------------------------------------------- */
QEVLIB_API int QevIddClearSysIdData(void);
QEVLIB_API int QevIddOpenSelIdData(int kind, void* s1, void* s2, void* s3);   /* handle */
QEVLIB_API int QevIddGetHeadSelIdData(int handle, PickEntry* entry);          /* -1 at end */
QEVLIB_API int QevIddGetNextSelIdData(int handle, PickEntry* entry);          /* -1 at end */
QEVLIB_API int QevIddCloseSelIdData(int handle);

/* ---- Hol: holes --------------------------------------------------------------------------- */
QEVLIB_API int QevHolGetHoleId(const FigureRef* segment);
QEVLIB_API int QevHolGetHoleData(int hole, HoleData* data);     /* release with QevHoleFreeHoleData */
QEVLIB_API int QevHoleFreeHoleData(HoleData* data);
QEVLIB_API int QevHolGetHoleData2(int hole, HoleData* header);  /* header only, nothing to release */
QEVLIB_API int QevHolGetHoleSegmentId(int hole, FigureRef* refs, int max);    /* count */

/* ---- Sgm: segments ------------------------------------------------------------------------ */
QEVLIB_API int QevSgmCreateSegment(int kind, int reserved);      /* kind 0 figure, 2 annotation */
QEVLIB_API int QevSgmDeleteSegment2(int segment);
QEVLIB_API int QevSgmChangeProjection(int segment, int plane);   /* new segment id */
QEVLIB_API int QevSgmGetLayer(int segment);
QEVLIB_API int QevSgmGetType(int segment);                       /* 0 ordinary */
QEVLIB_API int QevSgmHasAttribute(int segment, int n);           /* > 0 yes, 0 no, -1 */
QEVLIB_API int QevSgmGetElementCount(int segment);
QEVLIB_API int QevSgmGetHeadElementId(int segment);
QEVLIB_API int QevSgmGetTailElementId(int segment);
QEVLIB_API const int* QevSgmGetInstance(int segment);            /* NULL for a missing segment */

/* ---- Elm: elements ------------------------------------------------------------------------ */
QEVLIB_API int QevElmGetSegment(int element);
QEVLIB_API int QevElmGetNextElementId(int element);              /* -1 at the end */
QEVLIB_API int QevElmGetElementOrder(int element);               /* 1-based */

/* ---- Fig: figures ------------------------------------------------------------------------- */
QEVLIB_API int QevFigGetFigure2(const FigureRef* segment, FigureRecord* records, int max); /* count */
QEVLIB_API int QevFigGetFigure(const FigureRef* element, FigureRecord* record);           /* -1 fails */
QEVLIB_API int QevFigIsClosed(int segment);                      /* > 0 closed, 0 open, -1 */
QEVLIB_API int QevFigCreateFigure(int segment, const FigureRecord* record);   /* element id */
QEVLIB_API int QevFigInsertFigure(int element, const FigureRecord* record);   /* before element */
QEVLIB_API int QevFigSetLineType(int element, const QevAttr* attr);
QEVLIB_API int QevFigGetLineType(int element, QevAttr* attr);
QEVLIB_API int QevFigSetClosed(int segment, int closed);
QEVLIB_API int QevFigDivide(int segment, const QevPoint* point, int parts[2]);

/* ---- Ari: geometry ------------------------------------------------------------------------ */
QEVLIB_API double QevAriLen2Pnts(const QevPoint* p, const QevPoint* q);
QEVLIB_API int QevAriOnchkArc(const FigureRecord* arc, const QevPoint* p);    /* 2 on the arc */
QEVLIB_API int QevAriItsLinLin(int mode, const QevLine* a, const QevLine* b, QevPoint* point);
QEVLIB_API int QevAriItsSgmSgm(int mode, int a, int b, const QevIntersection** points); /* count */

/* ---- Lyr: layers -------------------------------------------------------------------------- */
QEVLIB_API int QevLyrGetCurrentLayer(void);
QEVLIB_API int QevLyrSetCurrentLayer(int layer);
QEVLIB_API int QevLyrCreateLayer(int layer);

/* ---- Cmt: annotations --------------------------------------------------------------------- */
QEVLIB_API int QevCmtCreateNormal(int segment, const QevAnnotation* record);  /* annotation id */
QEVLIB_API int QevCmtSetCharSize(int annotation, const double sizes[3]);

/* ---- Dlg ---------------------------------------------------------------------------------- */
QEVLIB_API int QevDlgMessageBox(const wchar_t* text);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(FigureRef) == 8, "FigureRef layout");
static_assert(sizeof(PickEntry) == 8, "PickEntry layout");
static_assert(sizeof(FigureRecord) == 88, "FigureRecord is 88 bytes");
static_assert(offsetof(FigureRecord, u.line.start) == 8, "line start at 8");
static_assert(offsetof(FigureRecord, u.line.end) == 24, "line end at 24");
static_assert(offsetof(FigureRecord, u.circle.radius) == 24, "circle radius at 24");
static_assert(offsetof(FigureRecord, u.arc.start) == 24, "arc start at 24");
static_assert(offsetof(FigureRecord, u.arc.end) == 40, "arc end at 40");
static_assert(offsetof(FigureRecord, u.arc.radius) == 56, "arc radius at 56");
static_assert(sizeof(QevAttr) == 12, "attribute triple is 12 bytes");
static_assert(sizeof(HoleStep) == 240, "HoleStep is 240 bytes");
static_assert(offsetof(HoleStep, diameter) == 8 && offsetof(HoleStep, through) == 16 &&
              offsetof(HoleStep, depth) == 24 && offsetof(HoleStep, chamfer1) == 32 &&
              offsetof(HoleStep, chamfer2) == 40 && offsetof(HoleStep, entry) == 48 &&
              offsetof(HoleStep, attr1) == 200 && offsetof(HoleStep, attr2) == 212,
              "HoleStep field offsets");
static_assert(offsetof(HoleData, exclusion) == 28 && offsetof(HoleData, stepCount) == 84 &&
              offsetof(HoleData, steps) == 88, "HoleData field offsets");
static_assert(sizeof(QevIntersection) == 24, "intersection point record is 24 bytes");
static_assert(offsetof(QevAnnotation, anchorX) == 8 && offsetof(QevAnnotation, field24) == 24 &&
              offsetof(QevAnnotation, field28) == 28 && offsetof(QevAnnotation, text) == 40 &&
              offsetof(QevAnnotation, angle) == 48 && offsetof(QevAnnotation, field56) == 56 &&
              offsetof(QevAnnotation, field60) == 60 && offsetof(QevAnnotation, field64) == 64 &&
              offsetof(QevAnnotation, field72) == 72 && offsetof(QevAnnotation, field80) == 80 &&
              offsetof(QevAnnotation, field96) == 96 && offsetof(QevAnnotation, field100) == 100,
              "annotation record offsets");
#endif

#endif
