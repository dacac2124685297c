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
! states their order of operations).
module sherman_morrison
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t, c_int64_t, c_ptr, c_size_t, &
      c_int8_t, c_double_complex
  implicit none
  private
  public :: MaponiA3_f, MaponiA3, SM_update, SM_statusText
  public :: SM_updateWorkspaceSize, SM_updateInWorkspace
  public :: SM_Failure, SM_DeterminantRatio, SM_updateBatch, SM_Problem, SM_Outcome
  public :: SM_updateComplex, SM_updateComplexWorkspaceSize, SM_updateComplexInWorkspace
  public :: SM_ComplexFailure, SM_ComplexDeterminantRatio, SM_updateComplexBatch
  public :: SM_ComplexProblem, SM_ComplexOutcome

  ! The statuses of SM_update.
  integer(c_int32_t), parameter, public :: SM_SUCCESS = 0, SM_BREAKDOWN = 1, &
      SM_INVALID_ARGUMENT = 2, SM_OUT_OF_MEMORY = 3

  ! Which argument an SM_INVALID_ARGUMENT is about: its position in the call.
  integer(c_int32_t), parameter, public :: SM_ARGUMENT_NONE = 0, &
      SM_ARGUMENT_SLATER_INV = 1, SM_ARGUMENT_SLATER_INV_LD = 2, SM_ARGUMENT_DIM = 3, &
      SM_ARGUMENT_N_UPDATES = 4, SM_ARGUMENT_UPDATES = 5, SM_ARGUMENT_UPDATES_LD = 6, &
      SM_ARGUMENT_UPDATES_INDEX = 7, SM_ARGUMENT_THRESHOLD = 8, &
      SM_ARGUMENT_WORKSPACE = 11, SM_ARGUMENT_WORKSPACE_BYTES = 12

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
    ! N_threads OpenMP threads (0: the OpenMP default); Outcomes(i) receives
    ! the outcome of Problems(i). Returns SM_SUCCESS, or the status of the
    ! first problem that failed, or SM_INVALID_ARGUMENT for the batch's own
    ! arguments.
    integer(c_int32_t) function SM_updateBatch(Problems, Outcomes, N_problems, N_threads) &
        bind(C, name="SM_updateBatch")
      import :: c_int32_t, c_size_t, SM_Problem, SM_Outcome
      integer(c_size_t), value :: N_problems
      integer(c_int32_t), value :: N_threads
      type(SM_Problem), intent(in) :: Problems(*)
      type(SM_Outcome), intent(out) :: Outcomes(*)
    end function SM_updateBatch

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

    ! The status's text, as the address of a C string that stays valid.
    type(c_ptr) function SM_statusText(status) bind(C, name="SM_statusText")
      import :: c_int32_t, c_ptr
      integer(c_int32_t), value :: status
    end function SM_statusText
  end interface
end module sherman_morrison
