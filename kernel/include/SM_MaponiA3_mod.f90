! Interface module sherman_morrison: the update kernel's entries as a
! Fortran program calls them. It holds no code of its own; link the program
! with libsherman_morrison.
!
! Matrices are the program's own column-major arrays: Slater_inv(Dim, Dim),
! Updates(Dim, N_updates), column k being the update of column
! Updates_index(k) of the matrix (1 .. Dim).
!
! MaponiA3 and MaponiA3_f check nothing, and a zero denominator at a pivot
! step writes "Break-down occured. Exiting..." on standard output and ends
! the run with exit status 2. SM_update checks its arguments, takes leading
! dimensions and a threshold, and returns a status (sherman_morrison.h says
! what each argument and status means); SM_updateInWorkspace does the same
! in a workspace of the program's. SM_updateComplex and its family do the
! same for complex(c_double_complex) matrices (sherman_morrison_complex.h
! states their order of operations). SM_statusString and SM_versionString
! give the texts of SM_statusText and SM_version as Fortran strings.
!
! The module needs Fortran 2018 (gfortran 9 or later, -std=f2018 or the
! default): MaponiA3_f receives the compiler's own descriptors of
! allocatable arrays, and SM_update takes optional arguments, both through
! bind(C). It includes sherman_morrison_version.inc, which is installed
! beside it.
module sherman_morrison
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t, c_int64_t, c_ptr, c_size_t, &
      c_int8_t, c_double_complex, c_char, c_f_pointer, c_associated
  implicit none
  private
  public :: MaponiA3_f, MaponiA3, SM_update, SM_statusText, SM_statusString
  public :: SM_version, SM_versionString
  public :: SM_updateWorkspaceSize, SM_updateInWorkspace
  public :: SM_Failure, SM_DeterminantRatio, SM_updateBatch, SM_Problem, SM_Outcome
  public :: SM_releaseBatchScratch
  public :: SM_updateComplex, SM_updateComplexWorkspaceSize, SM_updateComplexInWorkspace
  public :: SM_ComplexFailure, SM_ComplexDeterminantRatio, SM_updateComplexBatch
  public :: SM_ComplexProblem, SM_ComplexOutcome
  public :: SM_updateComplexRatio, SM_updateComplexRatioBatch
  public :: SM_updateRatio, SM_updateRatioBatch
  public :: SM_delayedSize, SM_delayedStart, SM_delayedPropose, SM_delayedAccept, &
      SM_delayedApply, SM_delayedInverse, SM_delayedPending, SM_delayedDiscard
  public :: SM_vectorBuild, SM_vectorBuildString

  ! SM_VERSION_MAJOR, SM_VERSION_MINOR, SM_VERSION_PATCH and
  ! SM_VERSION_STRING: the version of this module.
  include 'sherman_morrison_version.inc'

  ! The statuses of SM_update.
  integer(c_int32_t), parameter, public :: SM_SUCCESS = 0, SM_BREAKDOWN = 1, &
      SM_INVALID_ARGUMENT = 2, SM_OUT_OF_MEMORY = 3

  ! Which argument an SM_INVALID_ARGUMENT is about: its position in the call.
  integer(c_int32_t), parameter, public :: SM_ARGUMENT_NONE = 0, &
      SM_ARGUMENT_SLATER_INV = 1, SM_ARGUMENT_SLATER_INV_LD = 2, SM_ARGUMENT_DIM = 3, &
      SM_ARGUMENT_N_UPDATES = 4, SM_ARGUMENT_UPDATES = 5, SM_ARGUMENT_UPDATES_LD = 6, &
      SM_ARGUMENT_UPDATES_INDEX = 7, SM_ARGUMENT_THRESHOLD = 8, &
      SM_ARGUMENT_WORKSPACE = 11, SM_ARGUMENT_WORKSPACE_BYTES = 12

  ! The argument codes of the SM_delayed functions.
  integer(c_int32_t), parameter, public :: SM_ARGUMENT_STORAGE = 21, &
      SM_ARGUMENT_STORAGE_BYTES = 22, SM_ARGUMENT_DELAY = 23, SM_ARGUMENT_DELAYED = 24, &
      SM_ARGUMENT_COLUMN = 25, SM_ARGUMENT_UPDATE = 26

  ! What went wrong: the argument at fault, or the update (its column of
  ! Updates) whose denominator broke down, and that denominator.
  type, bind(C) :: SM_Failure
    integer(c_int32_t) :: argument
    integer(c_int32_t) :: update
    real(c_double) :: denominator
  end type SM_Failure

  ! det(S_new) / det(S) = significand * 2**exponent; value is the same as
  ! one real (infinite past its range), log_magnitude is log(abs(ratio)).
  type, bind(C) :: SM_DeterminantRatio
    real(c_double) :: value
    real(c_double) :: log_magnitude
    real(c_double) :: significand
    integer(c_int64_t) :: exponent
  end type SM_DeterminantRatio

  ! One problem of SM_updateBatch: the arguments of one SM_update call, the
  ! arrays by address (c_loc of the array's first element).
  type, bind(C) :: SM_Problem
    type(c_ptr) :: Slater_inv
    integer(c_int32_t) :: Slater_inv_ld
    integer(c_int32_t) :: Dim
    integer(c_int32_t) :: N_updates
    type(c_ptr) :: Updates
    integer(c_int32_t) :: Updates_ld
    type(c_ptr) :: Updates_index
    real(c_double) :: Threshold
  end type SM_Problem

  ! What one problem gave: its status, failure and ratio (1 unless success).
  type, bind(C) :: SM_Outcome
    integer(c_int32_t) :: status
    type(SM_Failure) :: failure
    type(SM_DeterminantRatio) :: ratio
  end type SM_Outcome

  ! ---- The complex entries ----

  ! What went wrong, as SM_Failure, with a complex denominator.
  type, bind(C) :: SM_ComplexFailure
    integer(c_int32_t) :: argument
    integer(c_int32_t) :: update
    complex(c_double_complex) :: denominator
  end type SM_ComplexFailure

  ! det(S_new) / det(S) = significand * 2**exponent; value the same as one
  ! complex (infinite past its range), log_magnitude log(abs(ratio)),
  ! phase its argument in [-pi, pi].
  type, bind(C) :: SM_ComplexDeterminantRatio
    complex(c_double_complex) :: value
    real(c_double) :: log_magnitude
    real(c_double) :: phase
    complex(c_double_complex) :: significand
    integer(c_int64_t) :: exponent
  end type SM_ComplexDeterminantRatio

  ! One problem of SM_updateComplexBatch, the arrays by address.
  type, bind(C) :: SM_ComplexProblem
    type(c_ptr) :: Slater_inv
    integer(c_int32_t) :: Slater_inv_ld
    integer(c_int32_t) :: Dim
    integer(c_int32_t) :: N_updates
    type(c_ptr) :: Updates
    integer(c_int32_t) :: Updates_ld
    type(c_ptr) :: Updates_index
    real(c_double) :: Threshold
  end type SM_ComplexProblem

  type, bind(C) :: SM_ComplexOutcome
    integer(c_int32_t) :: status
    type(SM_ComplexFailure) :: failure
    type(SM_ComplexDeterminantRatio) :: ratio
  end type SM_ComplexOutcome

  interface
    ! By reference: the arrays as allocatable dummies, so that the compiler
    ! hands over its own descriptors (always of contiguous storage), and the
    ! counts by address. Slater_inv is overwritten with the new inverse; the
    ! arrays keep their allocation and bounds.
    subroutine MaponiA3_f(linSlater_inv, Dim, N_updates, linUpdates, Updates_index) &
        bind(C, name="MaponiA3_f")
      import :: c_double, c_int32_t
      real(c_double), allocatable, intent(inout) :: linSlater_inv(:, :)
      integer(c_int32_t), intent(in) :: Dim
      integer(c_int32_t), intent(in) :: N_updates
      real(c_double), allocatable, intent(in) :: linUpdates(:, :)
      integer(c_int32_t), allocatable, intent(in) :: Updates_index(:)
    end subroutine MaponiA3_f

    ! By value: the counts as values, the arrays by their first element.
    subroutine MaponiA3(Slater_inv, Dim, N_updates, Updates, Updates_index) &
        bind(C, name="MaponiA3")
      import :: c_double, c_int32_t
      integer(c_int32_t), value :: Dim
      integer(c_int32_t), value :: N_updates
      real(c_double), intent(inout) :: Slater_inv(Dim, Dim)
      real(c_double), intent(in) :: Updates(Dim, N_updates)
      integer(c_int32_t), intent(in) :: Updates_index(N_updates)
    end subroutine MaponiA3

    ! Checked: the sizes and leading dimensions by value, the arrays by
    ! their first element, the threshold by value; Ratio and Failure may be
    ! left out. Returns SM_SUCCESS, or another status with Slater_inv
    ! unchanged. Never ends the run and writes nothing.
    integer(c_int32_t) function SM_update(Slater_inv, Slater_inv_ld, Dim, N_updates, Updates, &
        Updates_ld, Updates_index, Threshold, Ratio, Failure) bind(C, name="SM_update")
      import :: c_double, c_int32_t, SM_DeterminantRatio, SM_Failure
      integer(c_int32_t), value :: Slater_inv_ld
      integer(c_int32_t), value :: Dim
      integer(c_int32_t), value :: N_updates
      integer(c_int32_t), value :: Updates_ld
      real(c_double), intent(inout) :: Slater_inv(Slater_inv_ld, *)
      real(c_double), intent(in) :: Updates(Updates_ld, *)
      integer(c_int32_t), intent(in) :: Updates_index(*)
      real(c_double), value :: Threshold
      type(SM_DeterminantRatio), intent(inout), optional :: Ratio
      type(SM_Failure), intent(out), optional :: Failure
    end function SM_update

    ! The bytes of workspace SM_updateInWorkspace needs for these sizes;
    ! 0 for sizes that SM_update rejects.
    integer(c_size_t) function SM_updateWorkspaceSize(Slater_inv_ld, Dim, N_updates, &
        Updates_ld) bind(C, name="SM_updateWorkspaceSize")
      import :: c_int32_t, c_size_t
      integer(c_int32_t), value :: Slater_inv_ld
      integer(c_int32_t), value :: Dim
      integer(c_int32_t), value :: N_updates
      integer(c_int32_t), value :: Updates_ld
    end function SM_updateWorkspaceSize

    ! SM_update in the program's own workspace, Workspace_bytes bytes of
    ! any kind, at least SM_updateWorkspaceSize: nothing is allocated, so
    ! a walker updated many times allocates its workspace once.
    integer(c_int32_t) function SM_updateInWorkspace(Slater_inv, Slater_inv_ld, Dim, &
        N_updates, Updates, Updates_ld, Updates_index, Threshold, Ratio, Failure, Workspace, &
        Workspace_bytes) bind(C, name="SM_updateInWorkspace")
      import :: c_double, c_int32_t, c_int8_t, c_size_t, SM_DeterminantRatio, SM_Failure
      integer(c_int32_t), value :: Slater_inv_ld
      integer(c_int32_t), value :: Dim
      integer(c_int32_t), value :: N_updates
      integer(c_int32_t), value :: Updates_ld
      real(c_double), intent(inout) :: Slater_inv(Slater_inv_ld, *)
      real(c_double), intent(in) :: Updates(Updates_ld, *)
      integer(c_int32_t), intent(in) :: Updates_index(*)
      real(c_double), value :: Threshold
      type(SM_DeterminantRatio), intent(inout), optional :: Ratio
      type(SM_Failure), intent(out), optional :: Failure
      integer(c_int8_t), intent(inout) :: Workspace(*)
      integer(c_size_t), value :: Workspace_bytes
    end function SM_updateInWorkspace

    ! SM_update on each of the N_problems problems, shared out over
    ! N_threads of the library's threads (0: OpenMP's default, from
    ! OMP_NUM_THREADS); Outcomes(i) receives the outcome of Problems(i).
    ! Returns SM_SUCCESS, or the status of the first problem that failed,
    ! or SM_INVALID_ARGUMENT for the batch's own arguments. The threads and
    ! their scratch stay for the next batch, until SM_releaseBatchScratch.
    integer(c_int32_t) function SM_updateBatch(Problems, Outcomes, N_problems, N_threads) &
        bind(C, name="SM_updateBatch")
      import :: c_int32_t, c_size_t, SM_Problem, SM_Outcome
      integer(c_size_t), value :: N_problems
      integer(c_int32_t), value :: N_threads
      type(SM_Problem), intent(in) :: Problems(*)
      type(SM_Outcome), intent(out) :: Outcomes(*)
    end function SM_updateBatch

    ! Ends the batches' idle threads and releases their scratch and the
    ! calling thread's; the next batch starts them again.
    subroutine SM_releaseBatchScratch() bind(C, name="SM_releaseBatchScratch")
    end subroutine SM_releaseBatchScratch

    ! SM_update for complex matrices: the same arguments, the arrays of
    ! complex(c_double_complex), the threshold on the magnitude.
    integer(c_int32_t) function SM_updateComplex(Slater_inv, Slater_inv_ld, Dim, N_updates, &
        Updates, Updates_ld, Updates_index, Threshold, Ratio, Failure) &
        bind(C, name="SM_updateComplex")
      import :: c_double, c_double_complex, c_int32_t, SM_ComplexDeterminantRatio, &
          SM_ComplexFailure
      integer(c_int32_t), value :: Slater_inv_ld
      integer(c_int32_t), value :: Dim
      integer(c_int32_t), value :: N_updates
      integer(c_int32_t), value :: Updates_ld
      complex(c_double_complex), intent(inout) :: Slater_inv(Slater_inv_ld, *)
      complex(c_double_complex), intent(in) :: Updates(Updates_ld, *)
      integer(c_int32_t), intent(in) :: Updates_index(*)
      real(c_double), value :: Threshold
      type(SM_ComplexDeterminantRatio), intent(inout), optional :: Ratio
      type(SM_ComplexFailure), intent(out), optional :: Failure
    end function SM_updateComplex

    integer(c_size_t) function SM_updateComplexWorkspaceSize(Slater_inv_ld, Dim, N_updates, &
        Updates_ld) bind(C, name="SM_updateComplexWorkspaceSize")
      import :: c_int32_t, c_size_t
      integer(c_int32_t), value :: Slater_inv_ld
      integer(c_int32_t), value :: Dim
      integer(c_int32_t), value :: N_updates
      integer(c_int32_t), value :: Updates_ld
    end function SM_updateComplexWorkspaceSize

    integer(c_int32_t) function SM_updateComplexInWorkspace(Slater_inv, Slater_inv_ld, Dim, &
        N_updates, Updates, Updates_ld, Updates_index, Threshold, Ratio, Failure, Workspace, &
        Workspace_bytes) bind(C, name="SM_updateComplexInWorkspace")
      import :: c_double, c_double_complex, c_int32_t, c_int8_t, c_size_t, &
          SM_ComplexDeterminantRatio, SM_ComplexFailure
      integer(c_int32_t), value :: Slater_inv_ld
      integer(c_int32_t), value :: Dim
      integer(c_int32_t), value :: N_updates
      integer(c_int32_t), value :: Updates_ld
      complex(c_double_complex), intent(inout) :: Slater_inv(Slater_inv_ld, *)
      complex(c_double_complex), intent(in) :: Updates(Updates_ld, *)
      integer(c_int32_t), intent(in) :: Updates_index(*)
      real(c_double), value :: Threshold
      type(SM_ComplexDeterminantRatio), intent(inout), optional :: Ratio
      type(SM_ComplexFailure), intent(out), optional :: Failure
      integer(c_int8_t), intent(inout) :: Workspace(*)
      integer(c_size_t), value :: Workspace_bytes
    end function SM_updateComplexInWorkspace

    integer(c_int32_t) function SM_updateComplexBatch(Problems, Outcomes, N_problems, &
        N_threads) bind(C, name="SM_updateComplexBatch")
      import :: c_int32_t, c_size_t, SM_ComplexProblem, SM_ComplexOutcome
      integer(c_size_t), value :: N_problems
      integer(c_int32_t), value :: N_threads
      type(SM_ComplexProblem), intent(in) :: Problems(*)
      type(SM_ComplexOutcome), intent(out) :: Outcomes(*)
    end function SM_updateComplexBatch

    ! SM_updateRatio for complex matrices: the status, failure and ratio
    ! that SM_updateComplex would return, the inverse only read.
    integer(c_int32_t) function SM_updateComplexRatio(Slater_inv, Slater_inv_ld, Dim, &
        N_updates, Updates, Updates_ld, Updates_index, Threshold, Ratio, Failure) &
        bind(C, name="SM_updateComplexRatio")
      import :: c_double, c_double_complex, c_int32_t, SM_ComplexDeterminantRatio, &
          SM_ComplexFailure
      integer(c_int32_t), value :: Slater_inv_ld
      integer(c_int32_t), value :: Dim
      integer(c_int32_t), value :: N_updates
      integer(c_int32_t), value :: Updates_ld
      complex(c_double_complex), intent(in) :: Slater_inv(Slater_inv_ld, *)
      complex(c_double_complex), intent(in) :: Updates(Updates_ld, *)
      integer(c_int32_t), intent(in) :: Updates_index(*)
      real(c_double), value :: Threshold
      type(SM_ComplexDeterminantRatio), intent(inout), optional :: Ratio
      type(SM_ComplexFailure), intent(out), optional :: Failure
    end function SM_updateComplexRatio

    ! SM_updateComplexRatio for each problem, over N_threads of the
    ! library's threads as SM_updateComplexBatch; no inverse is written.
    integer(c_int32_t) function SM_updateComplexRatioBatch(Problems, Outcomes, N_problems, &
        N_threads) bind(C, name="SM_updateComplexRatioBatch")
      import :: c_int32_t, c_size_t, SM_ComplexProblem, SM_ComplexOutcome
      integer(c_size_t), value :: N_problems
      integer(c_int32_t), value :: N_threads
      type(SM_ComplexProblem), intent(in) :: Problems(*)
      type(SM_ComplexOutcome), intent(out) :: Outcomes(*)
    end function SM_updateComplexRatioBatch

    ! The status's text, as the address of a C string that stays valid.
    type(c_ptr) function SM_statusText(status) bind(C, name="SM_statusText")
      import :: c_int32_t, c_ptr
      integer(c_int32_t), value :: status
    end function SM_statusText

    ! The name of the vector build in use, a C string (see sherman_morrison.h).
    type(c_ptr) function SM_vectorBuild() bind(C, name="SM_vectorBuild")
      import :: c_ptr
    end function SM_vectorBuild

    ! The ratio alone: the status, Failure and Ratio that SM_update would
    ! return for the same arguments, Slater_inv only read.
    integer(c_int32_t) function SM_updateRatio(Slater_inv, Slater_inv_ld, Dim, N_updates, &
        Updates, Updates_ld, Updates_index, Threshold, Ratio, Failure) &
        bind(C, name="SM_updateRatio")
      import :: c_double, c_int32_t, SM_DeterminantRatio, SM_Failure
      integer(c_int32_t), value :: Slater_inv_ld
      integer(c_int32_t), value :: Dim
      integer(c_int32_t), value :: N_updates
      integer(c_int32_t), value :: Updates_ld
      real(c_double), intent(in) :: Slater_inv(Slater_inv_ld, *)
      real(c_double), intent(in) :: Updates(Updates_ld, *)
      integer(c_int32_t), intent(in) :: Updates_index(*)
      real(c_double), value :: Threshold
      type(SM_DeterminantRatio), intent(inout), optional :: Ratio
      type(SM_Failure), intent(out), optional :: Failure
    end function SM_updateRatio

    ! SM_updateRatio for each problem, over N_threads of the library's
    ! threads as SM_updateBatch; no inverse is written.
    integer(c_int32_t) function SM_updateRatioBatch(Problems, Outcomes, N_problems, N_threads) &
        bind(C, name="SM_updateRatioBatch")
      import :: c_int32_t, c_size_t, SM_Problem, SM_Outcome
      integer(c_size_t), value :: N_problems
      integer(c_int32_t), value :: N_threads
      type(SM_Problem), intent(in) :: Problems(*)
      type(SM_Outcome), intent(out) :: Outcomes(*)
    end function SM_updateRatioBatch

    ! Delayed updates of one inverse (sherman_morrison.h says how a
    ! proposal's ratio is computed). The object lives in Storage, an
    ! integer(c_int8_t) array of the program's with the target attribute, of
    ! SM_delayedSize(Dim, Delay) bytes, which must stay where it is while
    ! the object is used; Delayed is its handle. Columns are 1-based.
    integer(c_size_t) function SM_delayedSize(Dim, Delay) bind(C, name="SM_delayedSize")
      import :: c_int32_t, c_size_t
      integer(c_int32_t), value :: Dim
      integer(c_int32_t), value :: Delay
    end function SM_delayedSize

    integer(c_int32_t) function SM_delayedStart(Storage, Storage_bytes, Slater_inv, &
        Slater_inv_ld, Dim, Delay, Threshold, Delayed, Failure) bind(C, name="SM_delayedStart")
      import :: c_double, c_int32_t, c_int8_t, c_size_t, c_ptr, SM_Failure
      integer(c_int8_t), intent(inout) :: Storage(*)
      integer(c_size_t), value :: Storage_bytes
      integer(c_int32_t), value :: Slater_inv_ld
      integer(c_int32_t), value :: Dim
      integer(c_int32_t), value :: Delay
      real(c_double), intent(in) :: Slater_inv(Slater_inv_ld, *)
      real(c_double), value :: Threshold
      type(c_ptr), intent(out) :: Delayed
      type(SM_Failure), intent(out), optional :: Failure
    end function SM_delayedStart

    ! The ratio of adding Update(1:Dim) to column Column of the current
    ! matrix; nothing else changes.
    integer(c_int32_t) function SM_delayedPropose(Delayed, Column, Update, Ratio, Failure) &
        bind(C, name="SM_delayedPropose")
      import :: c_double, c_int32_t, c_ptr, SM_DeterminantRatio, SM_Failure
      type(c_ptr), value :: Delayed
      integer(c_int32_t), value :: Column
      real(c_double), intent(in) :: Update(*)
      type(SM_DeterminantRatio), intent(inout), optional :: Ratio
      type(SM_Failure), intent(out), optional :: Failure
    end function SM_delayedPropose

    ! Accepts the move last proposed; applies the pending moves once Delay
    ! of them are pending.
    integer(c_int32_t) function SM_delayedAccept(Delayed, Ratio, Failure) &
        bind(C, name="SM_delayedAccept")
      import :: c_int32_t, c_ptr, SM_DeterminantRatio, SM_Failure
      type(c_ptr), value :: Delayed
      type(SM_DeterminantRatio), intent(inout), optional :: Ratio
      type(SM_Failure), intent(out), optional :: Failure
    end function SM_delayedAccept

    ! Applies the pending moves as one SM_update call.
    integer(c_int32_t) function SM_delayedApply(Delayed, Ratio, Failure) &
        bind(C, name="SM_delayedApply")
      import :: c_int32_t, c_ptr, SM_DeterminantRatio, SM_Failure
      type(c_ptr), value :: Delayed
      type(SM_DeterminantRatio), intent(inout), optional :: Ratio
      type(SM_Failure), intent(out), optional :: Failure
    end function SM_delayedApply

    ! Applies the pending moves and sets Slater_inv to the address of the
    ! inverse held (Dim x Dim): c_f_pointer(Slater_inv, a, [Dim, Dim]).
    integer(c_int32_t) function SM_delayedInverse(Delayed, Slater_inv, Failure) &
        bind(C, name="SM_delayedInverse")
      import :: c_int32_t, c_ptr, SM_Failure
      type(c_ptr), value :: Delayed
      type(c_ptr), intent(out) :: Slater_inv
      type(SM_Failure), intent(out), optional :: Failure
    end function SM_delayedInverse

    integer(c_int32_t) function SM_delayedPending(Delayed) bind(C, name="SM_delayedPending")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: Delayed
    end function SM_delayedPending

    ! Forgets the pending moves and the proposal.
    subroutine SM_delayedDiscard(Delayed) bind(C, name="SM_delayedDiscard")
      import :: c_ptr
      type(c_ptr), value :: Delayed
    end subroutine SM_delayedDiscard

    ! The library's own version, "MAJOR.MINOR.PATCH", as a C string.
    type(c_ptr) function SM_version() bind(C, name="SM_version")
      import :: c_ptr
    end function SM_version

    ! The length of a C string, for the helpers below.
    integer(c_size_t) function c_strlen(text) bind(C, name="strlen")
      import :: c_size_t, c_ptr
      type(c_ptr), value :: text
    end function c_strlen
  end interface

contains

  ! The status's text, such as "break-down", as a Fortran string.
  function SM_statusString(status) result(text)
    integer(c_int32_t), intent(in) :: status
    character(len=:), allocatable :: text
    text = fortranString(SM_statusText(status))
  end function SM_statusString

  ! The library's own version, such as "1.0.0", as a Fortran string; the
  ! module's is SM_VERSION_STRING.
  function SM_versionString() result(text)
    character(len=:), allocatable :: text
    text = fortranString(SM_version())
  end function SM_versionString

  ! The name of the vector build in use, such as "avx512", as a Fortran string.
  function SM_vectorBuildString() result(text)
    character(len=:), allocatable :: text
    text = fortranString(SM_vectorBuild())
  end function SM_vectorBuildString

  ! The characters of a C string, without its terminating null; empty for a
  ! null address.
  function fortranString(c_text) result(text)
    type(c_ptr), intent(in) :: c_text
    character(len=:), allocatable :: text
    character(kind=c_char), pointer :: chars(:)
    integer :: length, i

    length = 0
    if (c_associated(c_text)) length = int(c_strlen(c_text))
    allocate (character(len=length) :: text)
    if (length == 0) return
    call c_f_pointer(c_text, chars, [length])
    do i = 1, length
      text(i:i) = chars(i)
    end do
  end function fortranString
end module sherman_morrison
