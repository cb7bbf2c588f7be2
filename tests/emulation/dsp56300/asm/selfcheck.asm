; Synthetic firmware for the compiler's self-check: a main loop of
; multiply-accumulates over modulo buffers in a hardware loop, moves,
; repeats, compares and branches, a subroutine, bit operations and moves
; with peripheral registers, and a fast and a long interrupt routine that
; the test raises now and then.
	org	p:$20
	move	a,x:(r7)+	; fast interrupt: two words
	add	x1,b
	jsr	longint		; long interrupt
	org	p:$100
start	move	#$200,r0
	move	#$300,r4
	move	#$400,r7
	move	#$500,r1
	move	#$ffffff,n7
	movec	#$3f,m0
	movec	#$3f,m4
	movec	#$ff,m7
	movec	#$7ff,m1
	move	#3,n1
	clr	a
	clr	b
loop	do	#32,mac1
	mac	x0,y0,a	x:(r0)+,x0	y:(r4)+,y0
mac1	asr	a	a,x:(r1)+
	move	a1,y:(r1)+
	jsr	sub1
	movep	a,x:<<$ffffc5
	movep	x:<<$ffffc6,x1
	rep	#5
	asl	b
	tst	a
	jlt	neg1
	sub	x1,b
	jmp	join1
neg1	add	x1,b
join1	move	(r1)+n1
	bchg	#3,x:(r1)
	btst	#2,x:(r1)
	jcc	loop
	movep	b,x:<<$ffffc7
	jmp	loop
sub1	move	x:(r0)+,x1
	mpy	x1,y0,b	b,y:(r4)
	rts
longint	move	b,y:(r7)+
	add	x0,b
	rti
